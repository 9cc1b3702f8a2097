% Readings from the number detection rig, four sensors per sample.
% Columns: left, right, top, bottom.

lit(0,0,0,0).
lit(s(0),s(s(0)),s(s(s(0))),s(s(s(s(0))))).
lit(s(s(s(s(s(s(s(0))))))),s(s(s(s(s(s(s(0))))))),s(s(s(s(s(s(s(0))))))),s(s(s(s(s(s(s(0)))))))).
lit(s(s(s(s(s(s(s(s(s(s(s(s(0)))))))))))),0,s(s(s(s(s(0))))),s(s(s(0)))).
lit(s(s(s(0))),s(0),s(s(s(s(0)))),s(0)).
lit(s(s(s(s(s(0))))),s(s(s(s(s(s(s(s(s(0))))))))),s(s(0)),s(s(s(s(s(s(0))))))).
lit(s(s(s(s(s(0))))),s(s(s(0))),s(s(s(s(s(0))))),s(s(s(s(s(s(s(s(0))))))))).
lit(s(s(s(s(s(s(s(s(s(0))))))))),s(s(s(s(s(s(s(0))))))),s(s(s(s(s(s(s(s(s(0))))))))),s(s(s(0)))).
lit(s(s(0)),s(s(s(0))),s(s(s(s(s(s(s(s(0)))))))),s(s(s(s(0))))).
lit(s(s(s(s(s(s(0)))))),s(s(0)),s(s(s(s(s(s(0)))))),s(s(s(s(0))))).
lit(s(s(s(0))),s(s(s(0))),s(s(s(s(s(s(s(s(0)))))))),s(s(s(0)))).
lit(s(s(0)),s(s(s(s(s(s(s(0))))))),s(s(s(s(s(s(s(s(s(0))))))))),s(s(s(s(s(0)))))).

% End of the first batch.
