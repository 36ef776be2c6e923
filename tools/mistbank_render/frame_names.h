#pragma once
// The file names of a run of frames: each run of '#' in the output's name becomes the frame number,
// padded with zeros to the run's length (longer numbers keep every digit, a minus sign takes a place).

#include <string>

// The file name of one frame.
std::string frameFileName(const std::string &pattern, int frame);

// The file of frame in a render of frames first to last to output: for one frame output itself, '#'
// and all; in a run of frames frameFileName.
std::string frameOutputName(const std::string &output, int first, int last, int frame);

// Why frames first to last cannot each have a file of their own under pattern, or empty. More than one
// frame needs a run of '#' in the file's own name, and none in a folder's: the folder is checked once
// for all frames, and a number only in a folder's name ("take_#/../a.png") gives every frame one file.
std::string frameNamesProblem(const std::string &pattern, int first, int last);
