/* A static program that starts and ends: the floor of a static program's run on this system,
 * which bench/compare.sh measures beside the program. */
int main(void)
{
    return 0;
}
