module tarnquist.example/tarnquist

go 1.19
