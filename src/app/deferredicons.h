#pragma once

#include <QIcon>
#include <QProxyStyle>

#include <functional>

// An icon made on its first use: sizing, painting or asking for a pixmap.
// Until then it costs nothing; an icon nobody shows is never made.
QIcon deferredIcon(std::function<QIcon()> make);

// The application's style with the standard icons that widgets make when
// they are built but show only in rare cases (the overflow buttons of menu
// bars and toolbars) made on first use. Reading those pictures is the
// program's first image read, which loads every image-format plugin; it
// need not happen before the window is on screen.
class DeferredIconStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};

// Puts the application's current style behind a DeferredIconStyle. Does
// nothing when the style cannot be made again by name.
void installDeferredIconStyle();
