// The host files of one node, made from the caller's drop file in a node
// directory of the bridge's own, so that nodes never share them.
#pragma once
#include <optional>
#include <string>

#include "dropfile.h"

namespace bridge {

// The door's node number for the node (its files are named by it): the
// board's own where the door can take it, else 1 in the node's directory.
int DoorNode(int boardNode);

// Writes PCEDOOR.DAn and EXPRESS.CFn into nodeDir (made if missing);
// displayDir is the DOS directory of the board's display files. The DOS name
// of nodeDir for PCEXPRESS, or none with the error.
std::optional<std::string> WriteNodeFiles(const CallerInfo& caller, const std::string& nodeDir,
                                          const std::string& displayDir, std::string& error);

}  // namespace bridge
