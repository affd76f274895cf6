// The dataset control's load path: the load road of dataset/io, given the control as its
// host (its table, properties, load state and notices).
#pragma once

#include <memory>

#include "dataset/io/load_path.h"

class CLuDataSetU;

// The load road for the control.
std::unique_ptr<IDataSetLoadPath> MakeDataSetLoadPath(CLuDataSetU& control);
