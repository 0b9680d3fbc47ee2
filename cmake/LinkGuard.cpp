// Linked with every toolkit-free product library in full (see the top-level
// CMakeLists.txt): the link fails when any of their code calls an FFmpeg or
// SDL function directly instead of through the run-time bound ff:: table.
int main() { return 0; }
