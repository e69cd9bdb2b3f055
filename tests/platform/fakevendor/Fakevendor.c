/* A stand-in for a device vendor's library: a couple of plain C exports that the
   library tests bind by name. */
int FakeScannerOpen(int port)
{
    return port + 1000;
}

const char* FakeScannerVersion(void)
{
    return "Fakevendor 1.0";
}
