#pragma once

#include <QString>

// Gives the open file ADescriptor the owner, group and permissions of the file AModel, so that
// a file rewritten through a new file keeps them. Nothing happens when AModel does not exist;
// an owner that cannot be given (not allowed) is left as it is.
void CopyOwnerAndMode(const QString &AModel, int ADescriptor);
