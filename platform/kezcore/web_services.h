// Services of the stand-in for the web tool and the document tool: the document file types,
// file and drop objects, addresses, and texts kept in database records.
//   (1, 8, 66)  0, extension, description: adds a file type, answers its 16-bit id
//   (1, 8, 67)  id: removes it
//   (1, 8, 69)  extension: the id of the type of that extension (ignoring case), 0 when none
//   (1, 8, 4)   file object, 8: the file's path
//   (1, 9, 20)  record, name: the value after "name=" among the NUL-separated texts of that
//               record of database 1, valid until the next call; 0 when none
//   (1, 24, 2)  drop object, 0, 0: a copy of its address under tag "url"
//   (1, 24, 6)  drop object: its kind
//   (1, 24, 29) drop object, 0: a copy of its description under tag "url"
//   (1, 24, 36) address: non-zero when its scheme is listed in [wkez] BlockedSchemes
//   (1, 24, 37) text, out: with out, *out = the home address ([wkez] HomePage, default
//               "x-$home$://home") for "x-$home$://null", else the text. Without out: a local
//               file that exists first goes to (11, 8, 22); when no handler takes it, and for
//               any other address, template 0x201261 opens with the text as property 305
// Threads: the user-interface thread only.
#pragma once

#include <cstdint>
#include <string>

namespace kezcore {

void RegisterWebServices();
void UnregisterWebServices();

// A drop object (kind, address, description); its handle, valid until the next drop.
uint32_t NewDropObject(int32_t kind, const std::string& address, const std::string& description);
// A file object for a path, with the type of its extension (0 when none); its handle.
uint32_t NewFileObject(const std::string& path, uint16_t* type);

} // namespace kezcore
