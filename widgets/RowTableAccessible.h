#pragma once

#include <QAccessible>

// What a screen reader reads of a RowTable: the same table, header cells and cells that Qt gives
// a QTableView without its row header (Qt gives its table only to its own views). Installed once,
// by the first RowTable made.
void installRowTableAccessible();
