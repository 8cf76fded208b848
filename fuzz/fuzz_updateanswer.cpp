// The update server's answer: newer version, up to date, or unreachable.
#include "fuzzsupport.h"

#include "app/versioncheck.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::start(argc, argv, fuzzsupport::App::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace versioncheck;
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    // As the check reads a transfer that succeeded.
    const QString answer = QString::fromUtf8(body).trimmed();

    const auto offered = parseVersion(answer.section(QLatin1Char('\n'), 0, 0).trimmed());
    for (const char *current : {"4.8.3", "0", "", "4.8.3.1", "999999999999999999.1"}) {
        const QString version = cutVersion(QString::fromLatin1(current));
        const UpdateOutcome outcome = evaluate(version, answer);
        if (answer.isEmpty())
            FUZZ_CHECK(outcome == UpdateOutcome::Unreachable);
        if (outcome == UpdateOutcome::Newer) {
            // Offered only for a real version, above the one running.
            const auto running = parseVersion(version);
            FUZZ_CHECK(offered && running && compareVersions(*offered, *running) > 0);
            (void)newerVersionQuestion(answer);
        }
    }

    // The comparison is an order on whatever the answer's first line holds.
    if (offered) {
        const QList<quint64> base{4, 8, 3};
        FUZZ_CHECK(compareVersions(*offered, base) == -compareVersions(base, *offered));
        FUZZ_CHECK(compareVersions(*offered, *offered) == 0);
    }
    (void)cutVersion(answer);
    return 0;
}
