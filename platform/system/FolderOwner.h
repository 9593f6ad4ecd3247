#pragma once
#include <filesystem>

namespace platform {

// What a start under another user (root through sudo, on the player's own
// folders) makes in a folder is given to that folder's owner, so the owner's
// own later starts can read, replace and remove it. Nothing changes where
// this process owns the folder, or may not give files away.
// Only a folder, or a regular file with no other name, is given.
void GiveToFolderOwner(int folderFd, int madeFd);
// The same for a folder just made at a path (no link followed), given to the
// owner of the folder it stands in.
void GiveFolderToParentsOwner(const std::filesystem::path& made);

// Makes the folder and every missing folder above it, each given to the
// owner of the folder it is made in. False when it is not a folder then.
bool MakeFoldersOfOwner(const std::filesystem::path& folder);

} // namespace platform
