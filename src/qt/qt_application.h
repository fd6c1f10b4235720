#pragma once
// The program's entry over Qt: one copy per user, the ports installed, the main window made,
// the event loop run, and the network thread waited for before anything it uses goes.
namespace zuvek {

int RunApplication(int argc, char** argv);

}  // namespace zuvek
