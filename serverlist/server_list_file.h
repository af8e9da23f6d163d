#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quellary {

// A failed save; what() reads "Unable to write to " followed by the file's full path.
class SaveFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Loads the server list: the host texts of section "Servers" in key order, srv1 to srv<Count>,
// "127.0.0.1" for a missing key, a value cut to 2047 bytes, and each text dropped when an
// earlier one equals it without regard to case (the first spelling stays). This is the list as
// the program holds it. A file that starts with the UTF-16 little-endian byte order mark is read
// as Unicode and its values converted to the program's code page. Never fails: a missing or
// unreadable file, or one in a form that cannot be read (see readSettingsText), gives an empty
// list. However large a hand-edited Count is, the work stays bounded by the file's length, since
// every missing key reads the same "127.0.0.1".
std::vector<std::string> loadServerList(const std::filesystem::path& file);

// Why file cannot serve as the settings file, for a message after its path: "is a folder",
// "is not a regular file" (a FIFO, a device, ...), "cannot be read: " and the system's reason,
// "is larger than 16 MiB", or "is not in a text form that can be read" (see readSettingsText).
// None when it can be read, and when it does not exist (the first save creates it). A load of
// a file with a problem gives an empty list. Never blocks on a FIFO.
std::optional<std::string> settingsFileProblem(const std::filesystem::path& file);

// Writes srv1..srvN and Count=N into section "Servers", changing values in place and keeping
// every other byte of the file. The file is replaced as a whole, so it never holds half a save;
// when the content would not change, the file is not touched at all. Into a UTF-16 file the
// values are written in UTF-16, converted from the program's code page; a new file is 8-bit.
// An entry ends at its first zero byte, as the C strings of the profile functions do; a value in
// the file ends there too when it is loaded. Each CR and LF of an entry is written as a blank,
// since either would start a new line and so a new key or section: such an entry loads back
// with blanks in their place. An entry that begins or ends with a blank or tab, or sits inside
// a pair of matching quotes, is written inside double quotes (srv1=" LOCALHOST"), so that it
// loads back exactly as given; an entry longer than 2047 bytes is written whole but loads back
// cut.
// The folder of the per-user settings file is made when missing (createUserSettingsFolderFor);
// any other missing folder fails the save.
// Throws SaveFailure when the file cannot be written, and when it is in a form that cannot be
// read (it is never written into then); the file stays as it was.
void saveServerList(const std::filesystem::path& file, const std::vector<std::string>& entries);

} // namespace quellary
