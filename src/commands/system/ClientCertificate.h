// Client certificates for web requests: this device build presents none, so loading a
// certificate file always gives an error text saying why.
#pragma once

#include "platform/CString.h"

// The error text for a certificate file: "File not found or invalid!", "Unable to open
// file!", or that client certificates are not supported. Never the empty text.
CString LoadClientCertificateFile(const void* request, const CString& path, const CString& password);
