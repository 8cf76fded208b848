#pragma once
#include <QDateTime>
#include <QString>
#include <optional>

// One photo's metadata as read. A new record has every text empty and no date.
struct filecoord {
    QString latitude;   // decimal degrees, "-" for south; empty when absent
    QString longitude;  // decimal degrees, "-" for west; empty when absent
    QString notes;      // EXIF user comment
    QString datetaken;  // long date, one blank, long time
    QString keywords;   // as the metadata tool prints them, line end included
    QString artist;     // never filled
    QString copyright;  // never filled
    std::optional<QDateTime> picdatetime; // the same moment as datetaken
};
