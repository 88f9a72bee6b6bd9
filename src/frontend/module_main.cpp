// Process entry of the module.
int main() { return 0; }
