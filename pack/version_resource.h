// The version resource of an installer: the strings a publisher gives with `kex sfx -V
// Key=Value` (product name, description, company, versions, copyright) and the fixed file
// information, written as the resource Windows reads for the file's properties, and read back
// for `kex l`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kMaxVersionValue = 255;  // characters of one string value

struct VersionInfo {
  // Key and value (UTF-16) of each string, in the order given; one entry per key.
  std::vector<std::pair<std::string, std::u16string>> strings;
};

// Adds or replaces one string from "Key=Value": the key is one of the names of
// kVersionKeys (any case, written as listed), the value (in the ANSI code page, natively
// UTF-8) 1 to kMaxVersionValue characters; "FileVersion" and "ProductVersion" must be 1 to 4
// numbers of 0 to 65535 joined by dots. False with a reason otherwise, `info` unchanged.
bool AddVersionSetting(const std::string& setting, VersionInfo* info, std::string* error);

// The names AddVersionSetting takes, ended by a null entry.
extern const char* const kVersionKeys[];

// The complete resource: fixed information (file and product version as numbers), one string
// table for `language` in UTF-16, and the translation list naming it. When only one of
// "FileVersion" and "ProductVersion" is given it stands for both, as numbers and as strings.
std::vector<uint8_t> VersionResource(const VersionInfo& info, uint16_t language);

// The strings of a version resource's first string table, keys and values in UTF-16; false
// when the resource is malformed.
bool ReadVersionStrings(const std::vector<uint8_t>& resource,
                        std::vector<std::pair<std::u16string, std::u16string>>* strings);
