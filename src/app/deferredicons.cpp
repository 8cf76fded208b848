/*
 * Wraps a maker function in a QIcon whose engine runs it at the first request and passes that and
 * later requests on to the icon it made. The style hands out such icons for the two toolbar
 * extension buttons and leaves other icons to its base style. The state behind an icon has no
 * lock, so all copies of one icon must be used from the same thread.
 */
#include "app/deferredicons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <memory>

namespace {

class DeferredIconEngine : public QIconEngine {
public:
    explicit DeferredIconEngine(std::function<QIcon()> make)
        : m_state(std::make_shared<State>())
    {
        m_state->make = std::move(make);
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QString iconName() override { return icon().name(); }
    // Even this question makes the icon, since only the real one knows the answer; key() is
    // constant and makes nothing.
    bool isNull() override { return icon().isNull(); }
    QString key() const override { return QStringLiteral("DeferredIconEngine"); }
    // Copies share what was made, so an icon is made once however often the
    // widgets copy it.
    QIconEngine *clone() const override { return new DeferredIconEngine(*this); }

private:
    struct State {
        std::function<QIcon()> make;
        QIcon icon;
        bool made = false;
    };

    const QIcon &icon()
    {
        // A flag is kept instead of testing the icon for null, because an empty icon is a valid
        // result and must not make the function run again.
        if (!m_state->made) {
            // Set before the call, so that a request arriving while make() runs gets the still
            // empty icon and does not start it again.
            m_state->made = true;
            m_state->icon = m_state->make();
            // Dropping the function releases whatever it captured.
            m_state->make = nullptr;
        }
        return m_state->icon;
    }

    std::shared_ptr<State> m_state;
};

} // namespace

QIcon deferredIcon(std::function<QIcon()> make)
{
    return QIcon(new DeferredIconEngine(std::move(make)));
}

QIcon DeferredIconStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option,
                                      const QWidget *widget) const
{
    switch (standardIcon) {
    case SP_ToolBarHorizontalExtensionButton:
    case SP_ToolBarVerticalExtensionButton: {
        // Made later without the option (a copy of it would outlive the
        // caller's); the widget is only asked for its direction.
        QPointer<const QStyle> style = baseStyle();
        // Read now, because the widget may be gone by the time the icon is made.
        const Qt::LayoutDirection direction = widget ? widget->layoutDirection() : QGuiApplication::layoutDirection();
        return deferredIcon([style, standardIcon, direction] {
            // The application's style can be replaced before the icon is first used; the guarded
            // pointer is then null and the icon stays empty.
            if (!style)
                return QIcon();
            QStyleOption opt;
            opt.direction = direction;
            return style->standardIcon(standardIcon, &opt, nullptr);
        });
    }
    default:
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    }
}

void installDeferredIconStyle()
{
    // A second call stops here, so proxies do not stack up.
    if (dynamic_cast<DeferredIconStyle *>(QApplication::style()))
        return;
    // The proxy takes ownership of its base, while the style in use belongs to the application. So
    // a new style of the same name is made for the proxy, and the current one is left for setStyle
    // to replace.
    const QString name = QApplication::style()->name();
    QStyle *base = name.isEmpty() ? nullptr : QStyleFactory::create(name);
    if (!base)
        return;
    QApplication::setStyle(new DeferredIconStyle(base));
}
