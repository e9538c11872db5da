// Message texts of the tkv tool (UTF-8).
#ifndef TKV_CLI_MESSAGES_H
#define TKV_CLI_MESSAGES_H

namespace tkvcli {

// Formats of the messages 0 to 35, each followed by a null pointer.
extern const char *const _messages_en[];
extern const char *const _messages_jp[];
// Words of the four operations of a conversion: copy, add a BOM, delete the
// BOM, code conversion.
extern const char *const _ope_msg_en[];
extern const char *const _ope_msg_jp[];
// Words for the kind of a type option: input (-s), output (-d), view (-C).
extern const char *const _io_val_en[];
extern const char *const _io_val_jp[];
// The help texts: twice the program name, the list of types (type_list),
// four times the program name, then the library version.
extern const char *const _usage_fmt_en;
extern const char *const _usage_fmt_jp;

} // namespace tkvcli

#endif
