// The URL list format, shared by the link extractor, which writes it, and
// the bookmark maker, which reads it. Every line is a title field, a TAB, an
// href field and a newline; an href field that begins with "#" makes the line
// a directive instead of a link.
#ifndef URL_LIST_URL_LIST_FORMAT_H_
#define URL_LIST_URL_LIST_FORMAT_H_

#include <string_view>

#include "text_stream/format.h"
#include "text_stream/text_stream.h"

namespace url_list {

constexpr char kFieldSeparator = '\t';
constexpr char kDirectiveMark = '#';

// Href fields that make a line a directive. "#include=" is a prefix that the
// included file's name follows; the others are whole fields.
constexpr std::string_view kIncludeDirective = "#include=";
constexpr std::string_view kCommentDirective = "#comment";
constexpr std::string_view kHtmlDirective = "#html";

// The two kinds of line the link extractor writes: a link (its text, then
// its URL) and an include placeholder for a heading, which the user completes
// with a file name.
constexpr dos::Format kLinkLine = "%s\t%s\n";
constexpr dos::Format kIncludePlaceholder = "%s\t#include=\n";
// A completed include line: a folder's name and the file that holds it.
constexpr dos::Format kIncludeLine = "%s\t#include=%s\n";

// How many lists are read one inside the other at most, the top-level list
// counted: an include line in the deepest is refused.
constexpr int kMaxNesting = 8;

}  // namespace url_list

#endif  // URL_LIST_URL_LIST_FORMAT_H_
