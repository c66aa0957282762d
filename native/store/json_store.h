// The file store in one include: JSON as the program writes it (json_text.h), the data folder
// (data_folder.h), the atomic write and read (atomic_file.h) and the document table (documents.h).
#pragma once

#include "atomic_file.h"
#include "data_folder.h"
#include "documents.h"
#include "json_text.h"
