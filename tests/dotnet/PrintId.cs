// The smallest program that uses the package: it prints what tarnquist prints.
static class PrintId
{
    static void Main()
    {
        System.Console.WriteLine("ComputerID: " + Tarnquist.ComputerId.Get());
    }
}
