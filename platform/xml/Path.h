#pragma once
// Path expressions for Node::SelectSingleNode and Node::SelectNodes: the
// small part of XPath the system's files need (child steps by name, '*',
// '.', a leading '/', and [@k='v'], [@k], [n] predicates; see Node.h).
// Paths are plain strings parsed on each call; parsing is cheap next to the
// search.

#include <string_view>

#include "platform/xml/XmlStatus.h"

namespace platform::xml {

// Ok when the path is in the supported subset; otherwise kInvalidArgument
// with the reason, line 1 and the 1-based column in the path where it went
// wrong. The selection calls return nothing for such a path.
XmlStatus CheckPath(std::string_view path);

}  // namespace platform::xml
