// How a POSIX system finds the files that the sensor names by their Windows texts: "\" becomes
// "/", and a leading drive letter "X:" becomes the directory <drive root>/x, so that
// "C:\Prtg_Path.Txt" is <drive root>/c/Prtg_Path.Txt. Other paths keep their form.
#pragma once

#include <string>

namespace szl {

std::string PosixPathOf(const std::string& path, const std::string& drive_root);

}  // namespace szl
