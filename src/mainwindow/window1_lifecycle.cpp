#include "app/firstframe.h"
#include "engine/toolrunner.h"
#include "mainwindow/window1.h"
#include "platform/services/services.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <cstdlib>

namespace {

void leaveAndExit(int status)
{
    // Settings are stored by then: leave the event loop, which ends the
    // process with this status.
    if (QCoreApplication::instance())
        QCoreApplication::exit(status);
    else
        std::exit(status);
}

Window1::ExitFunction &exitFunction()
{
    // Built on first use and kept until the process ends, so setting and calling the exit function
    // work on the same object.
    static Window1::ExitFunction f = leaveAndExit;
    return f;
}

} // namespace

Window1::ExitFunction Window1::setExitFunction(ExitFunction f)
{
    ExitFunction previous = exitFunction();
    // An empty f puts leaveAndExit back, so exitProcess() can call the stored function without a
    // test.
    exitFunction() = f ? std::move(f) : ExitFunction(leaveAndExit);
    return previous;
}

void Window1::exitProcess(int status)
{
    exitFunction()(status);
}

// ---- Qt's window events ----

void Window1::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (!m_opened) { // the opening steps run once
        m_opened = true;
        openMapControls();
        Event_Opening();
        // With its menu bar and toolbar in, the window takes its place on its
        // screen. The window system tells its frame only once the window is
        // up: should it differ from the one reckoned with, the window is
        // placed again, unless it has been moved meanwhile.
        fitscreen(true);
        watchscreen();
        afterFirstFrame(this, [self = QPointer<Window1>(this)] {
            if (!self || !self->windowHandle())
                return;
            if (self->windowHandle()->frameMargins() != self->m_placedframe && self->pos() == self->m_placedat)
                self->fitscreen(true);
            // The scroll bars are settled by now: the field with the focus is in view.
            self->scrolltocontrol(self->focusWidget());
        });
    }
}

void Window1::closeEvent(QCloseEvent *e)
{
    if (Event_CancelClosing(false))
        e->ignore();
    else
        e->accept();
}

void Window1::changeEvent(QEvent *e)
{
    QMainWindow::changeEvent(e);
    // Qt sends this change on losing activation too; only gaining it refreshes the toolbar and
    // count.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        Event_Activated();
}

void Window1::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    contentResized();
}

// ---- The window's own events ----

void Window1::Event_Opening()
{
    stopCsvExport();
    makecsvexport();
    cleardetails(true);
    emptyPhotoList();
    creategeocoders();
    stopBatch();
    focusSearch();
    loadsettings();
    maketoolbar();
    toggletoolbar(QStringLiteral("update"), true);
    setUpdateButtonFromSelection();
    createbigmap();
    // The warm-up run of the tool is not waited for; started once the first
    // frame is on screen, it takes nothing from it.
    afterFirstFrame(this, [] { tavelin::startengine(); });
    resetformat();
    redrawNow();
}

void Window1::stopCsvExport()
{
    isstillcoding = false;
    csvtimer->stop();
}

void Window1::emptyPhotoList()
{
    PhotoList->clearContents();
    PhotoList->setRowCount(0);
    numberofphotos->setText(dorowcount());
}

void Window1::stopBatch()
{
    alldone = true;
    processtimer->stop();
}

void Window1::focusSearch()
{
    searchaddress2->setFocus(Qt::OtherFocusReason);
}

void Window1::setUpdateButtonFromSelection()
{
    const int n = selectedphotocount();
    if (n < 2) {
        setupdatecaption(QStringLiteral("Update Photo"));
        updatebutton->setEnabled(false);
    } else {
        updatebutton->setEnabled(true);
        setupdatecaption(QStringLiteral("Update ") + QString::number(n) + QStringLiteral(" Photos"));
    }
}

void Window1::redrawNow()
{
    update();
    // Paints before returning, where update() alone waits for the event loop.
    repaint();
}

void Window1::Event_Activated()
{
    update();
    maketoolbar();
    numberofphotos->setText(dorowcount());
}

// Returns true to keep the window open. Settings are stored before the question, so a refusal
// keeps them too.
bool Window1::Event_CancelClosing(bool appQuitting)
{
    Q_UNUSED(appQuitting) // the same question for a quit as for the close button
    savesettings();
    if (tavelin::services().dialogs->question(nullptr, QStringLiteral("Did You Want to Exit ?"))) {
        closebigmap();
        exitProcess(0);
        // Reached with the default exit function while the application object exists:
        // QCoreApplication::exit() only tells the event loop to end, then returns.
        return false;
    }
    return true;
}

void Window1::Event_Closing()
{
    savesettings();
    exitProcess(0);
}

void Window1::Event_Resized()
{
    resetformat();
}

void Window1::Event_Resizing()
{
}
