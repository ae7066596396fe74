// The owner of the test programs' precompiled header: a program of no cases.
