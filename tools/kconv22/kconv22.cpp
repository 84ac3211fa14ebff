// kconv22: list-file converter (in progress).
int main() {
    return 1;
}
