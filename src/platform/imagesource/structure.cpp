#include "platform/imagesource/structure.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace tavelin::structure {

namespace {

constexpr quint32 fourcc(const char (&s)[5])
{
    return quint32(uchar(s[0])) << 24 | quint32(uchar(s[1])) << 16 | quint32(uchar(s[2])) << 8 | quint32(uchar(s[3]));
}

quint32 be32(const uchar *p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

quint64 be64(const uchar *p)
{
    return quint64(be32(p)) << 32 | be32(p + 4);
}

// Reads a few bytes by offset through a small block: a walk over long chunks
// costs one system call per header, one over many tiny ones one per block.
class Reader {
public:
    explicit Reader(QFile &file) : m_fd(file.handle()), m_size(file.size()) {}
    bool usable() const { return m_fd >= 0 && m_size >= 0; }
    qint64 size() const { return m_size; }

    // The n bytes (at most 16) at offset; false when they are not all in the file.
    bool read(qint64 offset, uchar *out, int n)
    {
        if (offset < 0 || offset > m_size - n)
            return false;
        if (offset < m_start || offset + n > m_start + m_length) {
            ssize_t got = 0;
            do
                got = ::pread(m_fd, m_block.data(), m_block.size(), offset);
            while (got < 0 && errno == EINTR);
            if (got < n)
                return false;
            m_start = offset;
            m_length = got;
        }
        std::memcpy(out, m_block.data() + (offset - m_start), size_t(n));
        return true;
    }

private:
    int m_fd;
    qint64 m_size;
    std::array<uchar, 512> m_block{};
    qint64 m_start = 0;
    qint64 m_length = 0;
};

// Signature, then length (4, big-endian, below 2^31) + type (4) + data + CRC (4)
// up to IEND. libpng allocates what a chunk claims before it finds the file
// is shorter; the pixel data it reads a piece at a time.
bool pngChunksFit(Reader &r, Reach reach)
{
    qint64 pos = 8;
    while (pos < r.size()) {
        uchar h[8];
        if (!r.read(pos, h, 8))
            return false;
        if (reach == Reach::Header && std::memcmp(h + 4, "IDAT", 4) == 0)
            return true;
        const quint32 length = be32(h);
        if (length > 0x7FFFFFFFu || qint64(length) + 12 > r.size() - pos)
            return false;
        if (std::memcmp(h + 4, "IEND", 4) == 0)
            return true;
        pos += qint64(length) + 12;
    }
    return true;
}

const uchar kCanonUuid[16] = {0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0,
                              0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};

// The box tree, down the containers its readers walk. LibRaw 0.20 loops for
// ever on a CR3 box whose 64-bit size is 0, so in a CR3 it follows exactly
// the boxes LibRaw opens, with the header lengths LibRaw skips.
class BoxWalk {
public:
    BoxWalk(Reader &r, bool canon) : m_r(r), m_canon(canon) {}

    bool walk(qint64 pos, qint64 end, int depth)
    {
        while (end - pos >= 8) { // shorter trailing bytes are padding
            if (++m_boxes > kMaxBoxes)
                return false;
            uchar h[16];
            if (!m_r.read(pos, h, 8))
                return false;
            quint64 size = be32(h);
            qint64 header = 8;
            if (size == 1) {
                if (!m_r.read(pos + 8, h + 8, 8))
                    return false;
                size = be64(h + 8);
                header = 16;
                if (size < 16)
                    return false;
            } else if (size == 0) {
                size = quint64(m_r.size() - pos); // to the end of the file
            } else if (size < 8) {
                return false;
            }
            if (size > quint64(end - pos))
                return false;
            const qint64 boxEnd = pos + qint64(size);
            m_path[depth] = be32(h + 4);
            const qint64 skip = m_canon ? canonChildren(depth, pos + header) : isoChildren(depth, pos + header);
            if (skip >= 0) {
                if (depth + 1 >= kMaxBoxDepth)
                    return false;
                const qint64 first = pos + header + skip;
                if (first < boxEnd && !walk(first, boxEnd, depth + 1))
                    return false;
            }
            pos = boxEnd;
        }
        return true;
    }

private:
    bool pathIs(int depth, std::initializer_list<quint32> types) const
    {
        if (int(types.size()) != depth + 1)
            return false;
        return std::equal(types.begin(), types.end(), m_path.begin());
    }

    // Where the child boxes of the box at m_path[depth] begin, counted from
    // the end of its header; -1 when it holds none.
    qint64 isoChildren(int depth, qint64 content)
    {
        switch (m_path[depth]) {
        case fourcc("iprp"):
        case fourcc("ipco"):
        case fourcc("dinf"):
            return 0;
        case fourcc("meta"):
            return 4; // version and flags
        case fourcc("dref"):
            return 8; // version, flags and entry count
        case fourcc("iinf"): {
            uchar version = 0;
            if (!m_r.read(content, &version, 1))
                return -1;
            return version == 0 ? 6 : 8; // the entry count is 16 or 32 bits
        }
        default:
            return -1;
        }
    }

    qint64 canonChildren(int depth, qint64 content)
    {
        const quint32 moov = fourcc("moov"), uuid = fourcc("uuid"), trak = fourcc("trak");
        const quint32 mdia = fourcc("mdia"), minf = fourcc("minf"), stbl = fourcc("stbl");
        const quint32 stsd = fourcc("stsd");
        switch (m_path[depth]) {
        case fourcc("uuid"): {
            uchar id[16];
            if (!pathIs(depth, {moov, uuid}) || !m_r.read(content, id, 16) || std::memcmp(id, kCanonUuid, 16) != 0)
                return -1;
            return 16;
        }
        case fourcc("CCTP"):
            return pathIs(depth, {moov, uuid, fourcc("CCTP")}) ? 12 : 0;
        case fourcc("stsd"):
            return pathIs(depth, {moov, trak, mdia, minf, stbl, stsd}) ? 8 : 0;
        case fourcc("CRAW"):
            return pathIs(depth, {moov, trak, mdia, minf, stbl, stsd, fourcc("CRAW")}) ? 82 : 0;
        case fourcc("dinf"):
        case fourcc("edts"):
        case fourcc("fiin"):
        case fourcc("ipro"):
        case fourcc("iprp"):
        case fourcc("mdia"):
        case fourcc("meco"):
        case fourcc("mere"):
        case fourcc("mfra"):
        case fourcc("minf"):
        case fourcc("moof"):
        case fourcc("moov"):
        case fourcc("mvex"):
        case fourcc("paen"):
        case fourcc("schi"):
        case fourcc("sinf"):
        case fourcc("skip"):
        case fourcc("stbl"):
        case fourcc("strk"):
        case fourcc("tapt"):
        case fourcc("traf"):
        case fourcc("trak"):
            return 0;
        default:
            return -1;
        }
    }

    Reader &m_r;
    bool m_canon;
    int m_boxes = 0;
    std::array<quint32, kMaxBoxDepth> m_path{};
};

} // namespace

bool framingSound(QFile &file, const QByteArray &head, Reach reach)
{
    const bool png = head.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n"));
    const bool bmff = head.mid(4, 4) == "ftyp" || head.mid(4, 8) == QByteArrayLiteral("JXL \r\n\x87\n");
    if (!png && !bmff)
        return true;
    Reader r(file);
    if (!r.usable())
        return false;
    if (png)
        return pngChunksFit(r, reach);
    return BoxWalk(r, head.mid(4, 8) == "ftypcrx ").walk(0, r.size(), 0);
}

bool framingSound(const QString &path, Reach reach)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return framingSound(file, file.read(64), reach);
}

} // namespace tavelin::structure
