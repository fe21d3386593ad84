/* Reads an ANML problem, solves it with the forward planner, prints the plan,
   validates it and writes the problem as PDDL. */
#include <stdio.h>
#include <stdlib.h>

#include <ruvel/api/ruvel.h>

/* Reports what failed with the library's last error; the exit status. */
static int failed(const char* what) {
    const char* error = ruvel_get_last_error_message();
    fprintf(stderr, "%s: %s\n", what, error != NULL ? error : "(no message)");
    return 1;
}

int main(int argc, char** argv) {
    ruvel_env env;
    ruvel_problem problem;
    ruvel_ttplan plan;
    int status = 0;

    if (argc != 4) {
        fprintf(stderr, "usage: %s PROBLEM.anml DOMAIN.pddl PROBLEM.pddl\n", argv[0]);
        return 2;
    }
    env = ruvel_env_new();
    /* Exact times (1/3, not 0.33): the printed plan reads back as this plan. */
    ruvel_env_set_boolean_option(env, "rational-precision", 1);
    problem = ruvel_parse_anml(env, argv[1]);
    if (ruvel_problem_is_error(problem)) {
        status = failed("reading the problem");
        ruvel_env_destroy(env);
        return status;
    }

    /* An error handle is "no plan" when the last error stays unset. */
    ruvel_reset_error_message();
    plan = ruvel_do_ftp_planning(problem);
    if (!ruvel_ttplan_is_error(plan)) {
        char* text = ruvel_ttplan_get_string(plan);
        fputs(text, stdout);
        free(text);
        switch (ruvel_ttplan_validate(problem, plan)) {
            case 1: printf("valid\n"); break;
            /* The reason is logged at DEBUG level: ruvel_set_logging_level(4). */
            case 0: printf("invalid\n"); status = 1; break;
            default: status = failed("validating the plan");
        }
        ruvel_ttplan_destroy(plan);
    } else if (ruvel_get_last_error_message() == NULL) {
        printf("no plan\n");
    } else {
        status = failed("planning");
    }

    if (status == 0 && ruvel_dump_pddl(problem, argv[2], argv[3]) != 0) status = failed("writing PDDL");
    ruvel_problem_destroy(problem);
    ruvel_env_destroy(env);
    return status;
}
