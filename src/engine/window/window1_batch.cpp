// Window1's side of the batch update: Update reads the window into a
// snapshot and hands it to the worker; a 100 ms tick carries the worker's
// progress and its one report back into the window. The worker itself never
// sees a widget (engine/batch.h).
#include "engine/batch.h"
#include "engine/writer.h"
#include "mainwindow/window1.h"
#include "platform/services/services.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>
#include <algorithm>
#include <limits>

namespace {

int barValue(qint64 v)
{
    return static_cast<int>(std::clamp<qint64>(v, 0, std::numeric_limits<int>::max()));
}

void tell(Window1 *w, const QString &text)
{
    tavelin::services().dialogs->message(w, text);
}

} // namespace

void Window1::connectBatch()
{
    connect(updatebutton, &QPushButton::clicked, this, &Window1::updatebutton_Pressed);
    connect(processtimer, &QTimer::timeout, this, &Window1::processtimer_Action);
}

void Window1::updatebutton_Pressed()
{
    Updatelist();
}

qint64 Window1::populatelist()
{
    QStringList paths;
    paths.reserve(PhotoList->rowCount());
    for (int r = 0; r < PhotoList->rowCount(); ++r) {
        const QTableWidgetItem *cell = PhotoList->item(r, 2);
        paths << (cell ? cell->text() : QString());
    }
    QList<int> selected;
    if (const QItemSelectionModel *sel = PhotoList->selectionModel())
        for (const QModelIndex &i : sel->selectedRows())
            selected << i.row();
    filelist = tavelin::populatelist(paths, selected);
    return filelist.size();
}

void Window1::Updatelist()
{
    savesettings(); // on every press, also a refused one

    // A running batch keeps its table and snapshot: test before touching them.
    if (!batch.alldone()) {
        tell(this, tavelin::kNothingSelected);
        return;
    }
    // The fields do not hold one photo while a clicked one is still being read.
    if (displaypending()) {
        tell(this, tavelin::kDetailsOnTheirWay);
        return;
    }
    const qint64 n = populatelist();
    if (n < 1) {
        tell(this, tavelin::kNothingSelected);
        return;
    }

    tavelin::BatchSnapshot s;
    s.kapplytakenondate = applytakenondate->isChecked();
    s.kchangefiledatetoexif = changefiledatetoexif->isChecked();
    s.ktakenondate = tavelin::takenondate(TakenOnDay->date(), TakenOnTime->time());
    s.keepdates = preservedates->isChecked();
    s.kapplynotes = applynotes->isChecked();
    s.kapplycoords = applycoord->isChecked();
    s.kapplykeywords = applykeywords->isChecked();
    s.kplace = gpsplace->text();
    s.kaddress = gpsaddress->toPlainText();
    s.kcountry = gpscountry->text();
    s.knotes = picnote->toPlainText();
    s.kkeywords = pickeywords->toPlainText();
    s.klong = gpslongitude->text();
    s.klang = gpslatitude->text();
    s.kwriteplace = writesplace();
    s.kwriteaddress = writesaddress();
    s.kwritecountry = writescountry();

    // Refuses a coordinate that is no number in range before anything runs.
    const QString refused = batch.Updatelist(filelist, s);
    if (!refused.isEmpty()) {
        tell(this, refused);
        return;
    }

    maxprogress = n;
    nowprogress = 0;
    status->setRange(0, barValue(n));
    status->setValue(0);

    // The window's copies of the accepted snapshot (trimmed by the batch).
    const tavelin::BatchSnapshot &taken = batch.snapshot();
    kapplytakenondate = taken.kapplytakenondate;
    kchangefiledatetoexif = taken.kchangefiledatetoexif;
    ktakenondate = taken.ktakenondate;
    keepdates = taken.keepdates;
    kapplynotes = taken.kapplynotes;
    kapplycoords = taken.kapplycoords;
    kapplykeywords = taken.kapplykeywords;
    kplace = taken.kplace;
    kaddress = taken.kaddress;
    kcountry = taken.kcountry;
    knotes = taken.knotes;
    kkeywords = taken.kkeywords;
    klong = taken.klong;
    klang = taken.klang;

    alldone = false;
    processtimer->start(); // a batch accepted before the last was reported keeps it running
}

void Window1::processtimer_Action()
{
    const tavelin::ProgressTick tick = batch.processtimer_Action();
    alldone = batch.alldone();
    nowprogress = batch.nowprogress();
    switch (tick.kind) {
    case tavelin::ProgressTick::Kind::Idle:
        processtimer->stop();
        return;
    case tavelin::ProgressTick::Kind::Running:
        status->setValue(barValue(tick.value));
        return;
    case tavelin::ProgressTick::Kind::Finished:
        // Stopped and filled before the message: a tick under the open
        // message would find nothing more to report anyway.
        processtimer->stop();
        status->setValue(barValue(tick.maximum));
        if (tick.allWritten)
            tell(this, tick.message);
        else
            tavelin::services().dialogs->messageWithDetails(this, tick.message, tick.details);
        return;
    }
}
