// Engine and face of the pill.
