// Benchmarks of the fit and of building a chart.
