/*
 * Disposes of an imported file by deleting it or moving it to another folder. Apply reports
 * failure through its return value, a message and an error number, all set together, and clears
 * the message and number before it starts. A source that is not a regular file, or a missing move
 * folder, counts as nothing to do and returns true.
 */
#include "app/io/AfterImport.h"

#include <filesystem>
#include <system_error>

#include "platform/oleaut/RuntimeError.h"

namespace afterimport {

namespace {
// The numbers the file-system calls give beside the shared ones.
constexpr long FileAlreadyExists = 58, PermissionDenied = 70;
}  // namespace

namespace fs = std::filesystem;

// If the current folder cannot be read, current_path gives an empty path and the result is the
// relative "Processed". The folder is not created here.
std::string DefaultMoveFolder() {
    std::error_code ec;
    fs::path here = fs::current_path(ec);
    return (here / "Processed").string();
}

bool Apply(const std::string& path, int opt, const std::string& moveFolder, std::string& error, long* number) {
    error.clear();
    long ignored = 0;
    // The alias lets the code below set a number whether or not the caller passed a place for it.
    long& code = number ? *number : ignored;
    code = 0;
    std::error_code ec;
    const fs::path source(path);
    if (opt == option::Delete) {
        if (!fs::is_regular_file(source, ec)) return true;
        // A file nobody may write is read-only: it stays, as without forcing.
        const fs::perms w = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        if ((fs::status(source, ec).permissions() & w) == fs::perms::none) {
            error = "Permission denied: " + path;
            code = PermissionDenied;
            return false;
        }
        // remove also returns false without an error when the file is already gone, hence the
        // message of its own.
        if (!fs::remove(source, ec)) {
            error = ec ? ec.message() : "The file " + path + " could not be deleted.";
            code = ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ? PermissionDenied
                                                                                                  : vberr::PathFileAccess;
            return false;
        }
        return true;
    }
    if (opt == option::Move) {
        if (moveFolder.empty() || !fs::is_regular_file(source, ec) || !fs::is_directory(moveFolder, ec))
            return true;
        // Only the bare name is used, so the target stays inside the folder.
        const fs::path name = source.filename();
        if (name.empty() || name == "." || name == "..") {
            error = "Bad file name: " + path;
            code = vberr::BadFileNumber;
            return false;
        }
        const fs::path target = fs::path(moveFolder) / name;
        // symlink_status does not follow links, so a dangling link of that name counts as taken
        // too. The test is needed because rename may silently replace an existing target.
        if (fs::exists(fs::symlink_status(target, ec))) {
            error = "File already exists: " + target.string();
            code = FileAlreadyExists;
            return false;
        }
        fs::rename(source, target, ec);
        // A rename cannot cross file systems, so the file is copied and the source then deleted.
        // If that deletion fails, the copy is taken away again and the move is reported as failed.
        if (ec == std::errc::cross_device_link) {
            ec.clear();
            fs::copy_file(source, target, fs::copy_options::none, ec);
            if (!ec && !fs::remove(source, ec)) {
                fs::remove(target);
                if (!ec) ec = std::make_error_code(std::errc::io_error);
            }
        }
        if (ec) {
            error = ec.message() + ": " + path;
            code = ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ? PermissionDenied
                                                                                                  : vberr::PathFileAccess;
            return false;
        }
    }
    return true;
}

}  // namespace afterimport
