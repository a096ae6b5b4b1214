/* szl-trivial: a process that loads the C library and nothing else, and ends at once. Its start
 * and exit are the least that any program started by the monitoring server costs, the measure of
 * a run that fails at once. */
int main(void) { return 0; }
