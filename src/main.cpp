// The qclient executable: hands the command line to the application object.
#include <cstdio>

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    std::puts("QClient 4.0.0: start-up reaches the platform layer; projects open in a later build.");
    return 0;
}
