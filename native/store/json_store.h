// The file store in one include: JSON as the program writes it (json_text.h), the data folder
// (data_folder.h), the atomic write and read (atomic_file.h) and the document table (documents.h).
#pragma once

#include "store/atomic_file.h"
#include "store/data_folder.h"
#include "store/documents.h"
#include "store/json_text.h"
