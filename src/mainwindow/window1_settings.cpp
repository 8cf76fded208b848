#include "mainwindow/window1.h"
#include "platform/config/config.h"
#include "platform/services/services.h"

#include <QCheckBox>
#include <QSettings>
#include <optional>

namespace {

// The application's own preferences domain.
QSettings settingsStore()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, tavelin::config::bundleIdentifier());
}

// A stored Boolean, or nothing when the key holds no value or another kind.
// The native store keeps text: this program writes "true" and "false";
// other tools write them in other letter cases, or as 1 and 0.
std::optional<bool> storedBoolean(const QVariant &v)
{
    if (!v.isValid())
        return std::nullopt;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        const qlonglong n = v.toLongLong();
        if (n == 0 || n == 1)
            return n == 1;
        return std::nullopt;
    }
    case QMetaType::QString: {
        const QString s = v.toString();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1"))
            return true;
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || s == QLatin1String("0"))
            return false;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

const QStringList &Window1::settingKeys()
{
    static const QStringList keys{
        QStringLiteral("applycoord"),       QStringLiteral("applynotes"),    QStringLiteral("applykeywords"),
        QStringLiteral("applytakenondate"), QStringLiteral("preservedates"), QStringLiteral("changefiledatetoexif"),
    };
    return keys;
}

QCheckBox *Window1::optionBox(const QString &key) const
{
    if (key == QLatin1String("applycoord"))
        return applycoord;
    if (key == QLatin1String("applynotes"))
        return applynotes;
    if (key == QLatin1String("applykeywords"))
        return applykeywords;
    if (key == QLatin1String("applytakenondate"))
        return applytakenondate;
    if (key == QLatin1String("preservedates"))
        return preservedates;
    if (key == QLatin1String("changefiledatetoexif"))
        return changefiledatetoexif;
    return nullptr;
}

void Window1::savesettings()
{
    QSettings store = settingsStore();
    for (const QString &key : settingKeys())
        store.setValue(key, optionBox(key)->isChecked());
    store.sync();
    // Said once: every Update and every close stores them again.
    if (store.status() != QSettings::NoError && !m_toldunsaved) {
        m_toldunsaved = true;
        tavelin::services().dialogs->message(
            this, QStringLiteral("The options could not be saved: %1 cannot be written. They stay as they are until "
                                 "Tavelin quits.")
                      .arg(store.fileName()));
    }
}

void Window1::loadsettings()
{
    const QSettings store = settingsStore();
    for (const QString &key : settingKeys()) {
        // A key never stored, or one holding something other than a
        // Boolean, turns its box on.
        optionBox(key)->setChecked(storedBoolean(store.value(key)).value_or(true));
    }
}
