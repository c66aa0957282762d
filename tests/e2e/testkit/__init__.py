"""Fixtures the end-to-end tests and the benchmarks share; none of them is a test."""
