// The preview of the photo on display and the list thumbnails, both upright
// by the photo's orientation.
#include "mainwindow/window1.h"
#include "platform/imagesource/imagesource.h"

#include <QCache>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QTableWidget>
#include <QThreadPool>
#include <cmath>
#include <utility>

namespace {

constexpr int kListThumbnailSource = 144;

// The full picture for these endings; a bounded thumbnail for the rest.
bool takesFullImage(const QString &path)
{
    const QString last4 = path.right(4);
    const QString last5 = path.right(5);
    for (const char *e : {".JPG", ".JPe"})
        if (last4.compare(QLatin1String(e), Qt::CaseInsensitive) == 0)
            return true;
    for (const char *e : {".JPEG", ".JFIF", ".HEIC", ".AVIF"})
        if (last5.compare(QLatin1String(e), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Painting reads every visible row's file; a decoded thumbnail is kept by
// path, size and modification time, so a changed file is read again.
struct ThumbnailKey {
    static QString of(const QString &path)
    {
        const QFileInfo info(path);
        if (!info.exists())
            return QString();
        return path + QLatin1Char('\x1f') + QString::number(info.size()) + QLatin1Char('\x1f')
               + QString::number(info.lastModified().toMSecsSinceEpoch());
    }
};

QCache<QString, QImage> &thumbnailCache()
{
    static QCache<QString, QImage> cache(32 * 1024 * 1024); // cost in bytes
    return cache;
}

class PreviewResizeWatcher : public QObject {
public:
    explicit PreviewResizeWatcher(Window1 *w)
        : QObject(w)
        , m_window(w)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::Resize && watched == m_window->imagepreview)
            m_window->setpreviewpicture(m_window->previewpicture);
        return false;
    }

private:
    Window1 *m_window;
};

} // namespace

// Proportional scaling down only, as the preview view shows a picture.
QImage Window1::fittedpreview(const QImage &picture, const QSize &box)
{
    if (picture.isNull() || box.isEmpty())
        return QImage();
    if (picture.width() <= box.width() && picture.height() <= box.height())
        return picture;
    // A camera-sized picture is first brought near twice the box cheaply;
    // the smooth step then works on a few hundred thousand pixels only.
    QImage source = picture;
    if (source.width() > 4 * box.width() && source.height() > 4 * box.height())
        source = source.scaled(box * 2, Qt::KeepAspectRatio, Qt::FastTransformation);
    return source.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void Window1::imagepreview_Opening()
{
    // A grey bezel around the picture; pictures larger than the view shrink
    // to fit with their proportions, smaller ones keep their size.
    imagepreview->setFrameShape(QFrame::StyledPanel);
    imagepreview->setFrameShadow(QFrame::Sunken);
    imagepreview->setAlignment(Qt::AlignCenter);
    imagepreview->setScaledContents(false);
    imagepreview->installEventFilter(new PreviewResizeWatcher(this));
}

QSize Window1::previewpixelbox() const
{
    return imagepreview->contentsRect().size() * imagepreview->devicePixelRatioF();
}

void Window1::setpreviewpicture(const QImage &picture, const QImage &fitted, QSize fittedFor)
{
    // The picture may be previewpicture itself (shown again at a new size):
    // it is held here before that is replaced.
    const QImage shown = picture;
    // A camera's picture is near 100 MB: handing its pages back takes the
    // system tens of milliseconds, so the one shown before goes on a worker.
    QImage before = std::exchange(previewpicture, shown);
    if (before.sizeInBytes() > (8 << 20) && before.cacheKey() != shown.cacheKey())
        QThreadPool::globalInstance()->start([before = std::move(before)]() mutable { before = QImage(); });
    if (shown.isNull()) {
        imagepreview->setPixmap(QPixmap());
        imagepreview->clear();
        return;
    }
    // Fitted in the screen's pixels, so that a screen of two pixels per
    // point shows all of them.
    const QSize box = imagepreview->contentsRect().size();
    const QSize pixels = previewpixelbox();
    const bool ready = !fitted.isNull() && fittedFor == pixels;
    QPixmap pixmap = QPixmap::fromImage(ready ? fitted : fittedpreview(shown, pixels));
    if (!pixmap.isNull() && !box.isEmpty()) {
        // Shown in points: a picture larger than the view fills it, a
        // smaller one keeps its own size.
        pixmap.setDevicePixelRatio(
            std::max({1.0, double(pixmap.width()) / box.width(), double(pixmap.height()) / box.height()}));
    }
    imagepreview->setPixmap(pixmap);
}

QImage Window1::loadpicturepreview(const QString &path) const
{
    return loadpicturepreview(path, 2 * imagepreview->width());
}

QImage Window1::loadpicturepreview(const QString &path, int thumbnailSide, const std::atomic<bool> *stop)
{
    const std::optional<tavelin::ImageSource> src = tavelin::ImageSource::open(path);
    if (!src)
        return QImage();
    // Both come upright from the image source (orientations 3, 6 and 8
    // turned, mirrored ones shown as stored).
    if (takesFullImage(path))
        return src->image(stop);
    return src->thumbnail(thumbnailSide, false, stop);
}

void Window1::Dopreviewrow(int row)
{
    const QTableWidgetItem *cell = (row >= 0 && row < PhotoList->rowCount()) ? PhotoList->item(row, 2) : nullptr;
    if (!cell)
        throw std::out_of_range("no such row in the photo list");
    imagepreview->update();
    const QImage picture = loadpicturepreview(cell->text());
    if (picture.isNull())
        throw std::runtime_error("no picture can be made of the photo");
    setpreviewpicture(picture);
    imagepreview->update();
}

QImage Window1::loadpicturefast(const QString &path) const
{
    const QString key = ThumbnailKey::of(path);
    if (key.isEmpty())
        return QImage();
    if (const QImage *hit = thumbnailCache().object(key))
        return *hit;

    const std::optional<tavelin::ImageSource> src = tavelin::ImageSource::open(path);
    if (!src)
        return QImage();
    const QImage thumb = src->thumbnail(kListThumbnailSource, true); // as stored: the box is laid out for it
    if (thumb.isNull())
        return QImage();
    int orientation = 1;
    try {
        orientation = src->orientation();
    } catch (...) {
        orientation = 1;
    }
    const int w = thumb.width();
    const int h = thumb.height();
    int bw = orientation == 1 ? 240 : 180;
    int bh = orientation == 1 ? 180 : 240;
    // The ratio is rounded to single precision, the division is not: a 4:3
    // picture gets 179, not 180, lines.
    if (h < w) {
        const float r = float(w) / float(h);
        bh = int(std::trunc(double(bw) / double(r)));
    } else {
        const float r = float(h) / float(w);
        bw = int(std::trunc(double(bh) / double(r)));
    }
    bw = std::max(1, bw);
    bh = std::max(1, bh);
    QImage result = thumb.convertToFormat(QImage::Format_RGB32)
                        .scaled(bw, bh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result = tavelin::uprightImage(result, orientation);
    thumbnailCache().insert(key, new QImage(result), int(std::min<qsizetype>(result.sizeInBytes(), 1 << 30)));
    return result;
}

void Window1::clearthumbnailcache()
{
    thumbnailCache().clear();
}
