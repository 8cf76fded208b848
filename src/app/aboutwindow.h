#pragma once
#include <QLabel>
#include <QWidget>
#include <functional>

// A label that hands mouse presses, and the keys that activate a link
// (Return, Enter, Space), to the window; other keys go on to the window.
class AboutContactLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    std::function<bool()> onMouseDown;
    std::function<bool()> onKeyDown;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// The small fixed-size about window: picture, name and version, the support
// mail line and the copyright line. A press on the window hides it; the
// close button (or Escape) ends it, and the next use makes a new one.
class aboutwindow : public QWidget {
    Q_OBJECT
public:
    // The existing window, or a new one, shown.
    static aboutwindow *instance();
    // The existing window or null; makes nothing.
    static aboutwindow *existing();

    explicit aboutwindow(QWidget *parent = nullptr);

    QLabel *ImageMBS1 = nullptr;
    QLabel *version = nullptr;
    QLabel *copyright = nullptr;
    AboutContactLabel *contactinfo = nullptr;
    QLabel *version1 = nullptr;

    void ImageMBS1_Opening();
    void copyright_Opening();
    bool contactinfo_KeyDown();
    bool contactinfo_MouseDown();
    bool Event_MouseDown();
    void Event_Opening();

    // The mail link of the support address (config Key::SupportEmail).
    static QUrl supportMailUrl();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override; // Escape closes it
};
