// The header images of cmake/pch/ need a source to belong to.
