// URL, XML and JSON escapes of the expression language. All six work on the UTF-8 form
// of the text, so characters outside ASCII come back unchanged; none reports an error.
#pragma once

#include "expressions/FunctionDispatch.h"

// Percent-encodes (upper-case digits) the bytes that are unsafe in a URL: controls,
// bytes above 127, blank, "<", ">", double quote, "#", "%", "{", "}", "|", "\", "^",
// "~", "[", "]", "`" and "+".
CString UrlEncodeText(const CString& text);
// "+" as a blank, "%" and two hexadecimal digits as that byte ("%00" as U+0000); other
// "%" stay.
CString UrlDecodeText(const CString& text);
CString XmlEncodeText(const CString& text);
CString XmlDecodeText(const CString& text);

CString FunctionUrlEncode(FunctionArguments& arguments);
CString FunctionUrlDecode(FunctionArguments& arguments);
CString FunctionXmlEncode(FunctionArguments& arguments);
CString FunctionXmlDecode(FunctionArguments& arguments);
CString FunctionJsonEncode(FunctionArguments& arguments);
CString FunctionJsonDecode(FunctionArguments& arguments);
