/*
 * Replaces the program's dialogs, URL opener and clock during a test, so that code under test runs
 * without a user. Each dialog call is recorded first and then answered from the front of its own
 * queue, with an empty queue counting as a refusal or cancel. The scope object installs the three
 * services and shares them with the test, which can queue answers or inspect calls at any time
 * while it lives.
 */
#include "support/scriptedservices.h"

// Includes messages with details, since both kinds are recorded as "message", in call order.
QStringList ScriptedDialogs::messages() const
{
    QStringList out;
    for (const Call &c : calls)
        if (c.kind == QLatin1String("message"))
            out << c.text;
    return out;
}

QStringList ScriptedDialogs::questions() const
{
    QStringList out;
    for (const Call &c : calls)
        if (c.kind == QLatin1String("question"))
            out << c.text;
    return out;
}

void ScriptedDialogs::message(QWidget *, const QString &text)
{
    // Recorded before the hook runs, so the hook already finds this message in calls.
    calls.append({QStringLiteral("message"), text, {}, {}, {}});
    if (whileMessageOpen)
        whileMessageOpen(text);
}

void ScriptedDialogs::messageWithDetails(QWidget *, const QString &text, const QString &details)
{
    Call c{QStringLiteral("message"), text, {}, {}, {}};
    // Set by name because details comes after title and explanation in Call, which stay empty
    // here.
    c.details = details;
    calls.append(c);
    if (whileMessageOpen)
        whileMessageOpen(text);
}

bool ScriptedDialogs::question(QWidget *, const QString &text, const QString &title, const QString &explanation)
{
    calls.append({QStringLiteral("question"), text, {}, {}, {}, title, explanation});
    // With true and false queued, the first question gets true, and the second and all later ones
    // false.
    if (questionAnswers.empty())
        return false;
    const bool a = questionAnswers.front();
    questionAnswers.pop_front();
    return a;
}

QStringList ScriptedDialogs::openFiles(QWidget *, const QString &title, const QString &initialDir,
                                       const QList<tavelin::FileFilter> &filters)
{
    calls.append({QStringLiteral("openFiles"), title, initialDir, {}, filters});
    if (openAnswers.empty())
        return {};
    // Copied before pop_front() destroys the queued element.
    QStringList a = openAnswers.front();
    openAnswers.pop_front();
    return a;
}

QString ScriptedDialogs::selectFolder(QWidget *, const QString &title, const QString &initialDir)
{
    calls.append({QStringLiteral("selectFolder"), title, initialDir, {}, {}});
    if (folderAnswers.empty())
        return {};
    QString a = folderAnswers.front();
    folderAnswers.pop_front();
    return a;
}

QString ScriptedDialogs::saveFile(QWidget *, const QString &title, const QString &initialDir,
                                  const QString &suggestedName, const QList<tavelin::FileFilter> &filters)
{
    calls.append({QStringLiteral("saveFile"), title, initialDir, suggestedName, filters});
    // A queued answer is returned as it is, without being matched against the filters or the
    // suggested name.
    if (saveAnswers.empty())
        return {};
    QString a = saveAnswers.front();
    saveAnswers.pop_front();
    return a;
}

ScriptedServicesScope::ScriptedServicesScope()
    : dialogs(std::make_shared<ScriptedDialogs>())
    , urls(std::make_shared<RecordingUrlOpener>())
    , clock(std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26))))
{
    tavelin::installServices({dialogs, urls, clock});
}

ScriptedServicesScope::~ScriptedServicesScope()
{
    // Installs an empty set, not the one that was active before, so scopes shouldn't be nested:
    // the end of an inner one would also drop the outer one's services.
    tavelin::installServices({});
}
