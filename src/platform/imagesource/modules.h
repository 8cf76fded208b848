#pragma once
#include <QString>

namespace tavelin::modules {

// The entry point `symbol` of one of the program's modules, loaded once:
// from the application folder's lib/ or, for programs run from the build
// tree, from `builtAt`. Null when neither place holds a module that has it.
// Never unloaded: what a module makes may outlive any caller.
void *entry(const QString &fileName, const char *builtAt, const char *symbol);

// The table a module's entry point hands out, when it is of `version`.
template <class Table>
const Table *table(const QString &fileName, const char *builtAt, const char *symbol, int version)
{
    const auto handOut = reinterpret_cast<const Table *(*)()>(entry(fileName, builtAt, symbol));
    const Table *t = handOut ? handOut() : nullptr;
    return t && t->version == version ? t : nullptr;
}

} // namespace tavelin::modules
