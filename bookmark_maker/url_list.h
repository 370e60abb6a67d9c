// The URL list: the text format the link extractor writes and the bookmark
// maker reads. Every line is a title field, a TAB, an href field and a
// newline; the href field alone decides what the line is.
#ifndef BOOKMARK_MAKER_URL_LIST_H_
#define BOOKMARK_MAKER_URL_LIST_H_

#include <cstddef>

namespace sorv {

// Href fields that make a line a directive. "#include=" is a prefix that the
// included file's name follows; the others are whole fields.
constexpr char kIncludeDirective[] = "#include=";
constexpr std::size_t kIncludeDirectiveLength = sizeof kIncludeDirective - 1;
constexpr char kCommentDirective[] = "#comment";
constexpr char kHtmlDirective[] = "#html";
constexpr char kDirectiveMark = '#';

// Splits one zero-terminated line piece in place at its first TAB: `title`
// is what stands before it, `href` what stands after it up to the first
// newline after it, both ended by a zero written over the TAB and the
// newline, so fields of any length are kept whole. They point into `line`
// and stay valid as long as it does. Returns 0, or -1 when the piece has no
// TAB or no newline after its TAB; the fields are then of no use.
int split_list_line(char* line, const char** title, const char** href);

}  // namespace sorv

#endif  // BOOKMARK_MAKER_URL_LIST_H_
