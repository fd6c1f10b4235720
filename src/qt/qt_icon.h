#pragma once
// The program's icon (resource 121): drawn in code, so every size is sharp and no image
// file needs to travel with the program.
#include <QIcon>
#include <QImage>
#include <QString>

namespace zuvek {

QImage DrawProgramIcon(int size);
QIcon ProgramIcon();
// Writes zuvek-<size>.png for each size into `folder`; false on the first failure.
bool WriteProgramIcons(const QString& folder, const QList<int>& sizes);

}  // namespace zuvek
