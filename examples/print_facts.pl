#!/usr/bin/env swipl
% Prints the facts of a facts base written by factsgen, one line a fact, in
% the order of the file, with every Peano numeral turned back into its
% integer: lit(s(s(s(0))),0,s(0),s(s(0))). is printed as 3,0,1,2, the data
% line it was made from.
%
%     swipl examples/print_facts.pl -- readings.pl
%
% The -- matters: swipl loads every file named before it as a program.
% Exits with status 1 when loading the facts base printed a warning or an
% error, and with a non-zero status when a fact does not hold four numerals.

:- initialization(main, main).

:- set_prolog_flag(on_warning, status).
:- set_prolog_flag(on_error, status).

% A facts base without data lines defines no lit/4 at all.
:- dynamic lit/4.

% numeral_value(?Numeral, ?Value): Value is the integer that the Peano
% numeral stands for: 0 is 0, s(0) is 1, s(s(0)) is 2, and so on.
numeral_value(0, 0).
numeral_value(s(Numeral), Value) :-
    numeral_value(Numeral, Smaller),
    Value is Smaller + 1.

% fact_values(-Values): on backtracking, the four integers of every lit/4
% fact in turn, in the order of the facts base.
fact_values(Values) :-
    lit(A, B, C, D),
    (   maplist(numeral_value, [A, B, C, D], Values)
    ->  true
    ;   domain_error(peano_numerals, lit(A, B, C, D))
    ).

main :-
    current_prolog_flag(argv, Argv),
    (   Argv = [File]
    ->  load_files(File, []),
        forall(fact_values(Values), format("~w,~w,~w,~w~n", Values))
    ;   format(user_error, "Usage: swipl print_facts.pl -- <facts_file>~n", []),
        halt(2)
    ).
