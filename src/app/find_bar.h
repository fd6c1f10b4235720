#pragma once
// The find bar's logic: a search of the current tab's kept lines, stepping through its hits
// and the count the bar shows.
#include <string>
#include <string_view>

namespace zuvek {

class MainWindow;

// Searches the current tab; the newest hit becomes the current one.
void FindInCurrentTab(MainWindow& window, std::u16string_view query);
// The next hit up the tab (older) or down (newer), round the ends.
void StepFind(MainWindow& window, bool older);
// "3 of 12", "No matches", or "" while nothing is searched for.
std::u16string FindStatusText(MainWindow& window);
// The bar closed: no hits are drawn any more.
void EndFind(MainWindow& window);

}  // namespace zuvek
