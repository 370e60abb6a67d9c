// The URL list format, shared by the link extractor, which writes it, and
// the bookmark maker, which reads it. Every line is a title field, a TAB, an
// href field and a newline; an href field that begins with "#" makes the line
// a directive instead of a link. A link line or an include line may end in a
// third field after a second TAB, the bookmark's or the folder's attributes
// as a bookmark file writes them (url_list/attributes.h says when it is
// one); any other third field belongs to the href field, as it always did.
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
// A browser's bookmarks: a separator; the description of the bookmark on
// the line before, the title field its text; and, on the first lines of
// the top-level list, the document's title and its <H1>, each the title
// field.
constexpr std::string_view kSeparatorDirective = "#separator";
constexpr std::string_view kDescriptionDirective = "#description";
constexpr std::string_view kTitleDirective = "#title";
constexpr std::string_view kHeadingDirective = "#h1";

// The two kinds of line the link extractor writes: a link (its text, then
// its URL) and an include placeholder for a heading, which the user completes
// with a file name.
constexpr dos::Format kLinkLine = "%s\t%s\n";
constexpr dos::Format kIncludePlaceholder = "%s\t#include=\n";
// A completed include line: a folder's name and the file that holds it.
constexpr dos::Format kIncludeLine = "%s\t#include=%s\n";
// The lines of a browser's bookmarks: a link and an include line with their
// attributes after the second TAB, a separator, a description, the
// document's title and its heading.
constexpr dos::Format kAttributedLinkLine = "%s\t%s\t%s\n";
constexpr dos::Format kAttributedIncludeLine = "%s\t#include=%s\t%s\n";
constexpr dos::Format kSeparatorLine = "\t#separator\n";
constexpr dos::Format kDescriptionLine = "%s\t#description\n";
constexpr dos::Format kTitleLine = "%s\t#title\n";
constexpr dos::Format kHeadingLine = "%s\t#h1\n";

// How many lists are read one inside the other at most, the top-level list
// counted: an include line in the deepest is refused.
constexpr int kMaxNesting = 8;

}  // namespace url_list

#endif  // URL_LIST_URL_LIST_FORMAT_H_
