// The texts the player shows its users, written as shows and their authors know them (the
// misspellings included). Every program and library that reports one of them uses the name here.
#pragma once

namespace dax::container {

// The caption of every error message box.
inline constexpr char kErrorCaption[] = "Slideshow Error";

// Opening a packed show.
inline constexpr char kErrorFileNotFound[] = "Slideshow File not Found";
inline constexpr char kErrorFileModified[] = "Slide-show File Modified";
inline constexpr char kErrorFileDamaged[] = "Slide-show File Damaged";
inline constexpr char kErrorOpenError[] = "Executable SlideShow Open Error";
inline constexpr char kErrorCannotLoadShow[] = "Can`t Load Show";
// Opening a project file.
inline constexpr char kErrorCannotLoadProject[] = "Can`t Load .dax File";
// Opening another show from an action; the show's name follows on the next line.
inline constexpr char kErrorNotShowProgram[] = "Not DaxShow Executable File or File Corrupted:";
inline constexpr char kErrorShowNotFound[] = "DaxShow File not Found:";
inline constexpr char kErrorVersionMismatch[] = "DaxShow ExeFile Version Mismatch:";

// Placeholders for pictures and videos that cannot be shown.
inline constexpr char kVideoNotFound[] = "Video not found";
inline constexpr char kImageNotFound[] = "Image not found";
inline constexpr char kVideoLoadError[] = "Video load error:";
inline constexpr char kImageLoadError[] = "Image load error:";

// Launching a show's command list.
inline constexpr char kProhibitedCommandText[] =
    "Command line contains prohibited command and will not be performed.";

// Start-up on a display of too few colours.
inline constexpr char kColorDepthText[] =
    "Currently you have 256 or 16 colors display mode.\rSet True color or High color display "
    "mode.";

// Printing the current slide.
inline constexpr char kPrintCaption[] = "Print";
inline constexpr char kPrintSavedText[] = "Slide picture saved to ";
inline constexpr char kPrintFailedText[] = "The slide picture could not be saved.";

}  // namespace dax::container
